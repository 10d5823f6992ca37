/* Holds one export of the library and none of the others. */
__attribute__((visibility("default"))) int ZAZAVO_SearchDay(const char* folder, void* user, void* callback) {
    (void)folder;
    (void)user;
    (void)callback;
    return 0;
}
