// The test's PNG decoder (the library itself only writes PNGs).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
