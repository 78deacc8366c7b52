/*
 * Runs one GL program over a full-viewport quad, feeding its uniforms from a live state record.
 * init links the program, looks up the locations and takes over the parameter list; it must
 * succeed before draw is called. Each draw then binds the input texture, uploads the listed
 * uniforms through upload, sets the matrix and draws from the constant tables. The renderer keeps
 * only a pointer to the state, so the state must outlive its draws.
 */
#include "packed/shaderRenderer.h"

#include "gl/ContextTag.h"

#include <GLES3/gl3.h>

namespace {

// Six vertices of two triangles covering the viewport.
const float skVertices[] = {-1, 1, -1, -1, 1, -1, -1, 1, 1, 1, 1, -1};
// Each table holds two floats for each of the six vertices, matched by index: vertex (-1, 1) takes
// coordinate (0, 0) and vertex (1, -1) takes (1, 1).
const float skTexCoords[] = {0, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 1};
const float skDistortions[] = {-1, -1, 1, -1, -1, 1, 1, 1, 0, 0, 0, 0};
const float skDeltas[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

const float skIdentity[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// With the vertical flip, texture row 0 lands on framebuffer row 0, so a read-back from the
// bottom row returns texels in upload order.
const float skFlipY[] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

shaderRenderer::shaderRenderer() : context(ContextTag::currentContext()) {}

// Program names are numbers local to a context or its share group, so deleting this one elsewhere
// could hit an unrelated program.
shaderRenderer::~shaderRenderer() {
    // The program belongs to the context it was made in; elsewhere it dies with that context.
    if (program != 0 && ContextTag(context).isCurrent()) {
        glDeleteProgram(program);
    }
}

bool shaderRenderer::init(KvRenderState* renderState, const char* vertexSource,
                          const char* fragmentSource, std::vector<StateParameter>& list) {
    program = createProgram(vertexSource, fragmentSource);
    if (program == 0) {
        return false;
    }
    // A name the linked program does not use gives -1, and draw leaves such attributes out.
    aVertexLocation = glGetAttribLocation(program, "a_Vertex");
    aTexCoordLocation = glGetAttribLocation(program, "a_TexCoord");
    aDistortionLocation = glGetAttribLocation(program, "a_Distortion");
    aDeltaLocation = glGetAttribLocation(program, "a_Delta");
    mvpLocation = glGetUniformLocation(program, "u_ModelViewProjectionMatrix");
    textureLocation = glGetUniformLocation(program, "texture");
    state = renderState;
    initParameters(list);
    return true;
}

void shaderRenderer::initParameters(std::vector<StateParameter>& list) {
    // The caller's vector receives the old list, which is empty on the first call.
    parameters.swap(list);
    locations.clear();
    for (const StateParameter& parameter : parameters) {
        if (parameter.name.empty()) {
            break;
        }
        // A -1 is stored as well, so that locations[i] keeps belonging to parameters[i].
        locations.push_back(glGetUniformLocation(program, parameter.name.c_str()));
    }
}

// The entry's type decides how the field's raw address is read, and nothing compares it with the
// field's real type, so the two must agree.
void shaderRenderer::upload(const StateParameter& parameter, int location, int& textureUnit) const {
    // Kinds 1 to 5 read the field the entry names; a position outside the record uploads nothing.
    const void* address = fieldAddress(*state, parameter.field);
    const float* value = static_cast<const float*>(address);
    switch (parameter.type) {
    case StateParameter::kFloat:
        if (value) {
            glUniform1f(location, *value);
        }
        break;
    case StateParameter::kVec3:
        if (value) {
            glUniform3fv(location, 1, value);
        }
        break;
    case StateParameter::kVec4:
        if (value) {
            glUniform4fv(location, 1, value);
        }
        break;
    case StateParameter::kInt:
        if (address) {
            glUniform1i(location, *static_cast<const int*>(address));
        }
        break;
    case StateParameter::kVec2:
        if (value) {
            glUniform2fv(location, 1, value);
        }
        break;
    case StateParameter::kTexture:
        // An entry without a texture takes no unit, so the next texture gets the number it would
        // have had.
        if (parameter.texture.id != 0) {
            glActiveTexture(GL_TEXTURE0 + textureUnit);
            glBindTexture(GL_TEXTURE_2D, parameter.texture.id);
            glUniform1i(location, textureUnit);
            ++textureUnit;
        }
        break;
    case StateParameter::kTexelStep:
        // With a scale of 2 and a 1000 x 500 frame texture, the step is (0.002, 0.004).
        glUniform2f(location, state->texelStepScale * (1.0f / state->frameTexture.width),
                    state->texelStepScale * (1.0f / state->frameTexture.height));
        break;
    case StateParameter::kFrameSize:
        glUniform2f(location, static_cast<float>(state->frameTexture.width),
                    static_cast<float>(state->frameTexture.height));
        break;
    case StateParameter::kTransformMatrix:
        glUniformMatrix4fv(location, 1, GL_FALSE, state->transformMatrix);
        break;
    case StateParameter::kRotationMatrix:
        glUniformMatrix4fv(location, 1, GL_FALSE, state->rotationMatrix);
        break;
    default:
        break;
    }
}

void shaderRenderer::draw(bool identityMatrix) {
    glUseProgram(program);
    int textureUnit = 0;
    // The input takes unit 0 and pushes the listed textures up by one: with an input and two
    // listed textures the units are 0, 1 and 2; without the input the two get 0 and 1.
    if (inputTexture != 0 && textureLocation != -1) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, inputTexture);
        glUniform1i(textureLocation, 0);
        textureUnit = 1;
    }
    for (size_t i = 0; i < locations.size(); ++i) {
        // GL would ignore a value sent to -1, but a texture entry would still use up a unit.
        if (locations[i] == -1) {
            continue;
        }
        upload(parameters[i], locations[i], textureUnit);
        checkGlError(parameters[i].name.c_str());
    }
    glUniformMatrix4fv(mvpLocation, 1, GL_FALSE, identityMatrix ? skIdentity : skFlipY);

    // From here on this local array hides the member of the same name.
    const int locations[] = {aVertexLocation, aTexCoordLocation, aDistortionLocation,
                             aDeltaLocation};
    const float* tables[] = {skVertices, skTexCoords, skDistortions, skDeltas};
    for (int i = 0; i < 4; ++i) {
        if (locations[i] != -1) {
            // The pointers are client memory, so no buffer may be bound to GL_ARRAY_BUFFER, or GL
            // would read them as offsets into it.
            glVertexAttribPointer(locations[i], 2, GL_FLOAT, GL_FALSE, 0, tables[i]);
            glEnableVertexAttribArray(locations[i]);
        }
    }
    glDrawArrays(GL_TRIANGLES, 0, 6);
    checkGlError("draw_end");
}
