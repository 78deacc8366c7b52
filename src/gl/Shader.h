#pragma once

#include "KarvexRender.h"
#include "gl/ContextTag.h"

#include <memory>

// The default vertex program: passes a_TexCoord on as `coord` and transforms a_Vertex by
// u_ModelViewProjectionMatrix. The packed road's runner compiles the same source.
extern KARVEX_EXPORT const char* s_vertex;

// Reads one GL error; logs it and returns false when there was one. The flag is accepted for
// the callers' sake and changes nothing.
bool checkGLError(bool);

// One linked GL program with uniforms set by name, and the full-viewport quad that every
// pass of the effect road draws. Hold it through Shader::Make; the program is deleted with
// the last holder while the context it was made in is current, and otherwise left to that
// context.
class Shader {
public:
    static const char* const skUniformMVP;

    // Each returns an empty pointer when the program could not be built.
    static std::shared_ptr<Shader> Make(const char* vertexSource, const char** attributeNames,
                                        unsigned attributeCount, const char* fragmentSource);
    // Binds a_Vertex, a_TexCoord, a_Distortion and a_Delta to locations 0 to 3.
    static std::shared_ptr<Shader> Make(const char* vertexSource, const char* fragmentSource);
    // Uses s_vertex as the vertex program.
    static std::shared_ptr<Shader> Make(const char* fragmentSource);

    // Compiles and links; on failure the info log goes to the log and the program stays 0.
    Shader(const char* vertexSource, const char** attributeNames, unsigned attributeCount,
           const char* fragmentSource);
    virtual ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    unsigned int getProgram() const { return program; }

    // -1 for a null name or an unbuilt program, else the uniform's location.
    int getLocation(const char* name);

    // The setters act on the current program (call useShader first); a uniform the program
    // lacks is skipped silently. Matrices are column-major.
    void setFloat(const char* name, float v);
    void setInt(const char* name, int v);
    void setBoolean(const char* name, bool v);
    void setVec2(const char* name, float x, float y);
    void setVec4(const char* name, float x, float y, float z, float w);
    void setVec2s(const char* name, unsigned count, const float* values);
    void setVec4s(const char* name, unsigned count, const float* values);
    void setMatrix3x3(const char* name, const float* m);
    void setMatrix4x4(const char* name, const float* m);

    bool useShader();
    // Draws the quad covering the current viewport into the current framebuffer, with the
    // matrix uploaded to `matrixName`; texture coordinate (0, 0) lands bottom-left.
    bool render(const char* matrixName, const float* matrix4x4);

private:
    ContextTag context;
    unsigned int program = 0;
};
