/* A test that faults in its first try only: the first run (no marker file yet) reads memory it
   freed, every later run passes. The sanitizer report check must fail a run of it all the same. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    FILE* marker = fopen(argv[1], "r");
    if (marker) {
        fclose(marker);
        return 0;
    }
    marker = fopen(argv[1], "w");
    if (!marker) return 2;
    fclose(marker);
    char* text = malloc(16);
    strcpy(text, "freed");
    free(text);
    volatile char first = text[0];
    return first == 'f' ? 0 : 0;
}
