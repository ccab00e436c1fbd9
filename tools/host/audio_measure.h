// Measures of a rendered stretch of audio that show what an edit did to the sound: its level and
// where its energy sits in the spectrum.
#pragma once

#include <cstddef>
#include <vector>

namespace vey::host {

struct SoundMeasure {
  double rmsDb = -200;       // RMS of both channels, dBFS
  double centroidHz = 0;     // spectral centroid of the mono sum (0 for silence)
  double aboveHzDb = -200;   // RMS of the part of the spectrum above `splitHz`, dBFS
};

// Over frames [from, to) of the two channels, by Hann-windowed transforms of 4096 frames with half
// overlap; a stretch shorter than one transform is measured as one zero-padded transform.
SoundMeasure measureSound(const std::vector<float>& left, const std::vector<float>& right, std::size_t from,
                          std::size_t to, double sampleRate, double splitHz = 2000);

}  // namespace vey::host
