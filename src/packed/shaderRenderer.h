#pragma once

#include "packed/ShaderRender.h"

#include <EGL/egl.h>

#include <vector>

// Draws one program whose uniforms mirror fields of a live KvRenderState: every bound uniform
// is uploaded from the record at every draw, at the location looked up once after linking.
class shaderRenderer : public ShaderRender {
public:
    shaderRenderer();
    ~shaderRenderer() override;
    shaderRenderer(const shaderRenderer&) = delete;
    shaderRenderer& operator=(const shaderRenderer&) = delete;

    void draw(bool identityMatrix) override;
    void setTexture(unsigned int texture) override { inputTexture = texture; }
    virtual void initParameters(std::vector<StateParameter>& list);

    bool init(KvRenderState* state, const char* vertexSource, const char* fragmentSource,
              std::vector<StateParameter>& parameters);

    unsigned int programName() const { return program; }

private:
    void upload(const StateParameter& parameter, int location, int& textureUnit) const;

    unsigned int inputTexture = 0;
    EGLContext context;
    unsigned int program = 0;
    int aVertexLocation = -1;
    int aTexCoordLocation = -1;
    int aDistortionLocation = -1;
    int aDeltaLocation = -1;
    int mvpLocation = -1;
    int textureLocation = -1;
    std::vector<StateParameter> parameters;
    std::vector<int> locations; // of the entries of `parameters` up to the first empty name
    KvRenderState* state = nullptr;
};
