#pragma once

#include "KarvexRender.h"
#include "packed/StateParameter.h"
#include "state/KvRenderState.h"

#include <vector>

// Compiles one shader of the given type; 0 on failure (the info log goes to the log).
KARVEX_EXPORT unsigned int createShader(unsigned int type, const char* source);
// Compiles and links a program; 0 on failure.
KARVEX_EXPORT unsigned int createProgram(const char* vertexSource, const char* fragmentSource);
// Reads one GL error; logs it with the operation's name and returns true when there was one.
KARVEX_EXPORT bool checkGlError(const char* operation);

// A program that draws one full-screen quad. Exported with createRenderer, which hands one out.
class KARVEX_EXPORT ShaderRender {
public:
    virtual ~ShaderRender() = default;
    virtual void draw(bool identityMatrix) = 0;
    virtual void setTexture(unsigned int texture) = 0;

    void render(bool identityMatrix);
    void setInput(unsigned int texture) { setTexture(texture); }
    void resize(int, int) {}
};

// Makes a runner whose uniforms read `state` at every draw; null when the program fails to
// build. The entries of `parameters` move into the runner.
KARVEX_EXPORT ShaderRender* createRenderer(KvRenderState* state, const char* vertexSource,
                                           const char* fragmentSource,
                                           std::vector<StateParameter>& parameters);
