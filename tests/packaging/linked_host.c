/* A host that links the library (rather than loading it): built against the
 * installed package with pkg-config, it proves the header, the .pc file and
 * the shared object's names agree. */
#include <stdio.h>

#include <duruzuruz_ova.h>

int main(void) {
    /* The name check reads only the text: 0 for a recording's name. */
    if (ZAZAVO_CheckFileName("02_1_0_0_2024051708300000.flv") != 0 || ZAZAVO_CheckFileName("notes.txt") != 1) {
        fprintf(stderr, "unexpected answers of ZAZAVO_CheckFileName\n");
        return 1;
    }
    puts("linked host: ZAZAVO_CheckFileName answers as it should");
    return 0;
}
