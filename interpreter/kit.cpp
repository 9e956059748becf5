// Placeholder until the kit is written.
#include "interpreter/kit.h"

extern "C" {
int16_t IdentifyFormat(const char*) { return -1; }
int16_t ReadPage(int, int32_t, int16_t, RowCallbackFn, void*, ImageInfoCallbackFn) { return -1; }
const char* KitDescription() { return ""; }
}
