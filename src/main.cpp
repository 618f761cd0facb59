#include "lib/run.h"

int main() { glimra::run(); }
