#include <cstdio>

int main() {
    std::printf("gralbex 0.1.0\n");
    return 0;
}
