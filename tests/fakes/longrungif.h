#pragma once

#include <QByteArray>
#include <QSize>

// A valid GIF of one colour at any size up to 65535x65535, its LZW codes standing for as many pixels
// as the format lets them: about 1.5 MB for the largest, billions of pixels to decode.
QByteArray longRunGif(QSize size);
