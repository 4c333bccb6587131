/*
 * Turns WAV files into AMR and back in a temporary folder and judges the results by exact sizes,
 * frame headers and the pitch left in the samples. The IMVoiceConverter calls answer 0 for success
 * and 1 for failure, while the voicefile functions return the number of frames, so tests about
 * dropped or skipped frames use the latter. One sum runs through all of it: 160 samples at 8000 Hz
 * are 20 ms and become one 32-byte AMR frame after a 6-byte magic. Decoding makes 320 bytes of
 * each such frame, after a 48-byte WAV header. A failed conversion must also leave no target file.
 */
#include "chat/IMVoiceConverter.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "chat/VoiceTestSupport.h"
#include "platform/media/Wav.h"
#include "support/TempDir.h"

using namespace voicetest;

namespace {

class IMVoiceConverterTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string path(const std::string& name) const { return dir.path() + "/" + name; }
    std::string toneWav(const std::string& name, double freq, double seconds) {
        std::string p = path(name);
        // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns
        // a value.
        EXPECT_TRUE(plat::writeWavFile(p, plat::makeTone(freq, seconds, 8000, 0.5)));
        return p;
    }
};

TEST_F(IMVoiceConverterTest, FiveSecondsOfSpeechMakeTwoHundredFiftyFramesAtTwelvePointTwo) {
    std::string wav = toneWav("a.wav", 440, 5.0), amr = path("a.amr");
    EXPECT_EQ(IMVoiceConverter::wavToAmr(wav, amr), 0);
    std::string bytes = readAll(amr);
    // 5 s x 8000 = 40000 samples, and 40000 / 160 = 250 frames.
    ASSERT_EQ(bytes.size(), 6u + 250u * 32u);
    EXPECT_EQ(bytes.substr(0, 6), "#!AMR\n");
    for (size_t f = 0; f < 250; ++f) {
        // Headers lie 32 bytes apart, so one frame of another size would put every later check on
        // the wrong byte. 0x3C is 0011 1100: shifted right by 3 it gives 7, the 12.2 mode.
        unsigned char h = static_cast<unsigned char>(bytes[6 + f * 32]);
        ASSERT_EQ(h, 0x3C) << "frame " << f;
        EXPECT_EQ((h >> 3) & 0x0f, 7);
    }
    EXPECT_EQ(IMVoiceConverter::isAMRFile(amr), 1);
    EXPECT_EQ(IMVoiceConverter::isMP3File(amr), 0);
}

TEST_F(IMVoiceConverterTest, DecodingGivesBackTheToneNotOnlyItsLength) {
    std::string wav = toneWav("a.wav", 440, 5.0), amr = path("a.amr"), back = path("back.wav");
    ASSERT_EQ(IMVoiceConverter::wavToAmr(wav, amr), 0);
    ASSERT_EQ(IMVoiceConverter::amrToWav(amr, back), 0);
    std::string bytes = readAll(back);
    ASSERT_EQ(bytes.size(), 48u + 250u * 320u);
    // The header is 48 bytes because the format chunk is 20 long: 12 + (8 + 20) + 8. The RIFF
    // length leaves out its own first 8 bytes, 48 + 80000 - 8 = 80040, and the data length stands
    // at offset 44.
    EXPECT_EQ(le32At(bytes, 4), 80040u);
    EXPECT_EQ(le32At(bytes, 16), 20u);
    EXPECT_EQ(le32At(bytes, 24), 8000u);
    EXPECT_EQ(le32At(bytes, 44), 80000u);
    auto pcm = plat::readWavFile(back);
    ASSERT_TRUE(pcm);
    ASSERT_EQ(pcm->samples.size(), 40000u);
    // After the codec's start-up the tone is back at about its level, and its
    // energy sits at 440 Hz, not at a neighbouring pitch.
    double level = rms(pcm->samples, 800);
    // A sine with a peak of 0.5 has an rms of about 0.354; the bounds leave room for what the
    // lossy codec changes.
    EXPECT_GT(level, 0.25);
    EXPECT_LT(level, 0.45);
    double at440 = goertzel(pcm->samples, 440, 8000, 800);
    EXPECT_GT(at440, 0.03);
    EXPECT_GT(at440, 20 * goertzel(pcm->samples, 1000, 8000, 800));
    EXPECT_GT(at440, 20 * goertzel(pcm->samples, 220, 8000, 800));
}

TEST_F(IMVoiceConverterTest, DifferentTonesStayApart) {
    std::string wav = toneWav("b.wav", 1000, 1.0), amr = path("b.amr"), back = path("b2.wav");
    ASSERT_EQ(IMVoiceConverter::wavToAmr(wav, amr), 0);
    ASSERT_EQ(IMVoiceConverter::amrToWav(amr, back), 0);
    auto pcm = plat::readWavFile(back);
    ASSERT_TRUE(pcm);
    // The reverse of the comparison made for the 440 Hz tone, so a decoder that gave out one fixed
    // pitch could not pass both.
    EXPECT_GT(goertzel(pcm->samples, 1000, 8000, 800), 20 * goertzel(pcm->samples, 440, 8000, 800));
}

TEST_F(IMVoiceConverterTest, SilenceStaysSilent) {
    plat::PcmAudio quiet;
    quiet.samples.assign(8000, 0);
    std::string wav = path("q.wav"), amr = path("q.amr"), back = path("q2.wav");
    ASSERT_TRUE(plat::writeWavFile(wav, quiet));
    ASSERT_EQ(IMVoiceConverter::wavToAmr(wav, amr), 0);
    ASSERT_EQ(IMVoiceConverter::amrToWav(amr, back), 0);
    auto pcm = plat::readWavFile(back);
    ASSERT_TRUE(pcm);
    // A small bound and not zero, as a lossy codec need not return exact zeros.
    EXPECT_LT(rms(pcm->samples), 0.01);
}

TEST_F(IMVoiceConverterTest, FillerChunkBeforeDataIsWalked) {
    // A 16-byte format chunk, then a "LIST" filler of odd length, then data.
    std::string wav;
    // Lowest byte first, as RIFF files store their numbers.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) wav.push_back(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](uint16_t v) {
        wav.push_back(char(v & 0xff));
        wav.push_back(char(v >> 8));
    };
    auto tone = plat::makeTone(440, 0.1, 8000, 0.5);  // 800 samples: 5 frames
    wav += "RIFF";
    // The RIFF length is left at 0 and the conversion must still succeed, so the reader has to go
    // by the chunks' own lengths.
    u32(0);
    wav += "WAVEfmt ";
    u32(16);
    u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
    wav += "LIST";
    // The length 5 leaves out the padding byte that brings the next chunk to an even offset. A
    // walk that skipped 5 and not 6 bytes would read the next name as a zero byte and "dat".
    u32(5);
    wav += "abcde";
    wav.push_back('\0');
    wav += "data";
    u32(static_cast<uint32_t>(tone.samples.size() * 2));
    for (auto s : tone.samples) u16(static_cast<uint16_t>(s));
    writeAll(path("f.wav"), wav);
    EXPECT_EQ(voicefile::wavFileToAmrFile(path("f.wav"), path("f.amr")), 5);
    EXPECT_EQ(readAll(path("f.amr")).size(), 6u + 5 * 32);
}

TEST_F(IMVoiceConverterTest, DataChunkLengthIsRespectedAndPartialBlocksDropped) {
    auto tone = plat::makeTone(440, 0.1, 8000, 0.5);
    tone.samples.resize(159 + 160);  // one whole block and a partial one
    ASSERT_TRUE(plat::writeWavFile(path("p.wav"), tone));
    // Trailing bytes after the data chunk are not samples.
    std::string bytes = readAll(path("p.wav")) + "JUNKJUNKJUNKJUNK";
    // 16 + 400 extra bytes would pass for 208 samples: 319 + 208 = 527 makes 3 frames, where the
    // right answer is 1.
    writeAll(path("p.wav"), bytes + std::string(400, 'x'));
    EXPECT_EQ(voicefile::wavFileToAmrFile(path("p.wav"), path("p.amr")), 1);
}

struct BrokenCase {
    const char* name;
    std::string bytes;
};

TEST_F(IMVoiceConverterTest, BrokenWavInputsFailWithoutLeavingATarget) {
    auto good = plat::makeTone(440, 0.5, 8000, 0.5);
    ASSERT_TRUE(plat::writeWavFile(path("good.wav"), good));
    std::string ok = readAll(path("good.wav"));
    auto short159 = plat::makeTone(440, 0.1, 8000, 0.5);
    // A valid WAV one sample short of a block: no frame comes out, and that counts as a failure,
    // not as an empty AMR file.
    short159.samples.resize(159);
    ASSERT_TRUE(plat::writeWavFile(path("s.wav"), short159));
    const BrokenCase cases[] = {
        {"empty", ""},
        {"header cut", ok.substr(0, 20)},
        {"not RIFF", "RIFX" + ok.substr(4)},
        {"not WAVE", ok.substr(0, 8) + "AVI " + ok.substr(12)},
        {"no data chunk", ok.substr(0, 36)},
        {"159 samples", readAll(path("s.wav"))},
        {"random", std::string(1000, '\x7f')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path("in.wav"), c.bytes);
        // Removed for each case, so that a target found afterwards can't be left from an earlier
        // one.
        std::filesystem::remove(path("out.amr"));
        EXPECT_EQ(IMVoiceConverter::wavToAmr(path("in.wav"), path("out.amr")), 1);
        EXPECT_FALSE(std::filesystem::exists(path("out.amr")));
    }
    EXPECT_EQ(IMVoiceConverter::wavToAmr(path("missing.wav"), path("out.amr")), 1);
    // Here the input is good and the target can't be created, which must give the same 1.
    EXPECT_EQ(IMVoiceConverter::wavToAmr(path("good.wav"), dir.path() + "/no/such/dir/out.amr"), 1);
}

TEST_F(IMVoiceConverterTest, BrokenAmrInputsFailWithoutLeavingATarget) {
    ASSERT_EQ(IMVoiceConverter::wavToAmr(toneWav("t.wav", 440, 0.2), path("t.amr")), 0);
    std::string ok = readAll(path("t.amr"));  // 10 frames
    // The last case starts with 0x7C, type 15, for which there is no frame size. The file fails
    // although ten good frames follow it.
    const BrokenCase cases[] = {
        {"empty", ""},
        {"magic only", "#!AMR\n"},
        {"wrong magic", "#!AMR-WB\n" + ok.substr(6)},
        {"first frame cut", ok.substr(0, 6 + 20)},
        {"no-data frame type first", std::string("#!AMR\n") + char(0x7C) + ok.substr(6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path("in.amr"), c.bytes);
        std::filesystem::remove(path("out.wav"));
        EXPECT_EQ(IMVoiceConverter::amrToWav(path("in.amr"), path("out.wav")), 1);
        EXPECT_FALSE(std::filesystem::exists(path("out.wav")));
    }
}

TEST_F(IMVoiceConverterTest, CutLastFrameAndForeignModesAreLeftOut) {
    ASSERT_EQ(IMVoiceConverter::wavToAmr(toneWav("t.wav", 440, 0.2), path("t.amr")), 0);
    std::string ok = readAll(path("t.amr"));  // 10 frames of 32 bytes
    // 326 - 7 = 319 bytes: the magic, nine whole frames and 25 bytes of the tenth, which is
    // dropped.
    writeAll(path("cut.amr"), ok.substr(0, ok.size() - 7));
    EXPECT_EQ(voicefile::amrFileToWavFile(path("cut.amr"), path("cut.wav")), 9);
    EXPECT_EQ(readAll(path("cut.wav")).size(), 48u + 9 * 320);
    // A mode-0 frame (13 bytes, header 0x04) between the 12.2 frames is skipped.
    std::string mixed = ok.substr(0, 6 + 64) + char(0x04) + std::string(12, '\x11') + ok.substr(6 + 64);
    // The foreign frame sits after the second of the ten. It has to be stepped over by its own 13
    // bytes, or the next header would be looked for in the wrong place; it adds no samples.
    writeAll(path("mixed.amr"), mixed);
    EXPECT_EQ(voicefile::amrFileToWavFile(path("mixed.amr"), path("mixed.wav")), 10);
}

TEST_F(IMVoiceConverterTest, FrameSizesFollowTheBitRates) {
    // Sizes include the header byte. At 12.2 kbit/s 20 ms hold 244 bits, rounded up to 31 bytes,
    // plus 1 makes 32.
    const int expected[8] = {13, 14, 16, 18, 20, 21, 27, 32};
    for (int m = 0; m < 8; ++m) EXPECT_EQ(voicefile::amrFrameBytes(m), expected[m]) << m;
    EXPECT_EQ(voicefile::amrFrameBytes(8), 0);
    EXPECT_EQ(voicefile::amrFrameBytes(15), 0);
}

TEST_F(IMVoiceConverterTest, SniffersLookAtTheFirstBytesOnly) {
    // Eight bytes with no sound in them are enough to count as MP3, as just the beginning is
    // looked at.
    writeAll(path("id3.mp3"), "ID3\x03rest");
    EXPECT_EQ(IMVoiceConverter::isMP3File(path("id3.mp3")), 1);
    EXPECT_EQ(IMVoiceConverter::isAMRFile(path("id3.mp3")), 0);
    // A missing file is answered with 0, like a file of another kind.
    EXPECT_EQ(IMVoiceConverter::isAMRFile(path("none")), 0);
    EXPECT_EQ(IMVoiceConverter::isMP3File(path("none")), 0);
}

}  // namespace
