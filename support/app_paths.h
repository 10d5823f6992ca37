// Where the host program lives: "Player.ini", "LOG.INI" and the log folder
// lie beside its executable. Both results are cached for the process.
#pragma once

// Directory of the host executable, ending in its separator ('\' on
// Windows), in UTF-8 (see platform.h); empty when the path is unknown or does
// not fit 260 bytes.
const char* GetAppDirectory();

// File name of the host executable without its last extension (the whole
// file name when it has none).
const char* GetAppBaseName();
