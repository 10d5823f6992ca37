// The write family exists in the interface only: each export ignores any
// arguments the host passes and answers 0.
#include "duruzuruz_ova.h"

extern "C" {

ZAZAVO_API int ZAZAVO_Initialize(void) { return 0; }
ZAZAVO_API int ZAZAVO_UnInitialize(void) { return 0; }
ZAZAVO_API int ZAZAVO_InitWriteFile(void) { return 0; }
ZAZAVO_API int ZAZAVO_WriteFileHeadParam(void) { return 0; }
ZAZAVO_API int ZAZAVO_WriteFileVideoParam(void) { return 0; }
ZAZAVO_API int ZAZAVO_WriteFileAudioParam(void) { return 0; }
ZAZAVO_API int ZAZAVO_WriteFileWriteFrame(void) { return 0; }
ZAZAVO_API int ZAZAVO_WriteFileCloseFile(void) { return 0; }

}  // extern "C"
