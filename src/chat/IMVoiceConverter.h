#pragma once
// Voice files: recorded WAV (8000 Hz, 16-bit, mono) to AMR-NB storage files
// ("#!AMR\n" then 12.2 kbit/s frames) and back, streamed block by block
// through the opencore-amr encoder and decoder. A conversion that fails
// leaves no target file behind, so a caller can never take a half-written
// file for a good one.

#include <string>

namespace voicefile {

// Frames encoded; 0 on failure (no target left).
int wavFileToAmrFile(const std::string& wavPath, const std::string& amrPath);
// Frames decoded; 0 on failure (no target left).
int amrFileToWavFile(const std::string& amrPath, const std::string& wavPath);
// The bytes of a frame of the given mode (0..7), header included; 0 otherwise.
int amrFrameBytes(int mode);
int fileHasAmrMagic(const std::string& path);
int fileHasId3Tag(const std::string& path);

}  // namespace voicefile

class IMVoiceConverter {
public:
    // 0 when at least one frame was encoded, 1 otherwise.
    static int wavToAmr(const std::string& wavPath, const std::string& amrSavePath);
    // 0 when the AMR file was read and a WAV file written, 1 otherwise.
    static int amrToWav(const std::string& amrPath, const std::string& wavSavePath);
    static int isAMRFile(const std::string& path);
    static int isMP3File(const std::string& path);
};
