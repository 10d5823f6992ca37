#pragma once

// Creates path and every missing parent, top down. True only when the path
// existed already; a path without any separator creates nothing.
bool CreateDirectoryTree(const char* path);
