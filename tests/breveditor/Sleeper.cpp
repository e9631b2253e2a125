// A program that only waits, for the process-counting tests.
#include <windows.h>
int main() {
    Sleep(60000);
    return 0;
}
