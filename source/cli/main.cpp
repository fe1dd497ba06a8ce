// Skeleton of the offline renderer.
#include <cstdio>
int main() { std::puts("violin-render"); return 0; }
