// The process's entry point.
#include "main/app.h"

int main() { fwh::run_app(); }
