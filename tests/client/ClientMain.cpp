// Builds with the public header alone and links only the shared library: the engine is
// created, initialised on its own context, given a geometry, fed a frame and destroyed.
#include "KarvexRender.h"

#include <cstdio>
#include <vector>

int main() {
    const int width = 64;
    const int height = 48;
    std::vector<unsigned char> frame(width * height * 3 / 2, 128);
    KarvexRender* render = new KarvexRender();
    render->init(true);
    render->setYUVsize(width, height, width, height, NV21);
    render->initFilterByStrID("none");
    render->applyFilter(frame.data(), NV21);
    delete render;
    std::puts("client ok");
    return 0;
}
