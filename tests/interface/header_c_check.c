/* The public header compiles as C (its layout checks included). */
#include "duruzuruz_ova.h"

int dzo_header_c_record_size(void) { return (int)sizeof(RecGroupInfo); }
