#pragma once

#include <QPixmap>

namespace sw {

// The program's logo, drawn in code so that no image file has to travel with the program:
// a ROM chip on a blue tile, with a check mark for a complete set. `size` is in pixels.
QPixmap DrawLogo(int size);

}  // namespace sw
