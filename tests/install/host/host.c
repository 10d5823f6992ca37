/* A host built against an installed duruzuruz_ova: asks the name check about
   a recorder file name and a name of nothing, and prints the answers. */
#include <stdio.h>

#include "duruzuruz_ova.h"

int main(void) {
    const int recording = ZAZAVO_CheckFileName("02_1_0_0_2024051708300000.flv");
    const int other = ZAZAVO_CheckFileName("notes.txt");
    printf("%d %d\n", recording, other);
    return recording == 0 && other != 0 ? 0 : 1;
}
