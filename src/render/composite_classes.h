#pragma once
// The composite sorts the pixels into classes and shades each class with a program that
// leaves out the parts the class never takes. Tests compare that with every pixel shaded by
// the one program that takes every part.
namespace vz::render {
struct Renderer;
void shade_composite_in_one_draw(Renderer& r, bool on);
}  // namespace vz::render
