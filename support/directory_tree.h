#pragma once

// Creates path (a folder of the library's own, in UTF-8) and every missing
// parent, top down. True only when the path existed already; a path without
// any separator creates nothing.
bool CreateDirectoryTree(const char* path);
