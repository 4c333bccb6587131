// The system-sound stand-in (sounds from CAF and WAV files, the vibration,
// completions on the clock) and the movie-export stand-in.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/media/Audio.h"
#include "platform/media/SystemSound.h"
#include "platform/media/VideoExport.h"
#include "platform/media/Wav.h"
#include "support/AppFixture.h"

using namespace plat;

namespace {

// Tests how sound files are read, played and reported as ended, and how movies are exported to
// MPEG-4. The input files are mostly built in memory: be writes a number with its high byte first,
// caf and box put such fields together, and the fixture's file helper saves the result in the data
// directory. The sound tests move time on with advance, so completions come at exact moments. The
// export tests instead block in run until the session calls back, and then look at the status and
// the written file.
std::string be(uint64_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xff));
    return s;
}

// A CAF file: the description's fields, then the samples in the given order.
std::string caf(double rate, uint32_t flags, uint32_t bits, const std::vector<int16_t>& samples, bool sizedData = true,
                const char* format = "lpcm") {
    // be takes integers, so the double's bits are copied unchanged into one; 16000.0 becomes
    // 0x40CF400000000000. A plain cast would write the number 16000 instead.
    uint64_t rateBits;
    std::memcpy(&rateBits, &rate, sizeof rate);
    // Rate, format, flags, bytes per packet, frames per packet, channels and bits per channel make
    // 32 bytes. This holds only while format has four letters.
    std::string desc = be(rateBits, 8) + format + be(flags, 4) + be(bits / 8, 4) + be(1, 4) + be(1, 4) + be(bits, 4);
    // The data chunk opens with a four-byte edit count, which its size includes: five samples give
    // 4 + 10 = 14.
    std::string data = be(0, 4);
    for (int16_t s : samples) {
        uint16_t u = uint16_t(s);
        // Flag 2 means little-endian: -1000 is 0xFC18, written as 18 FC with the flag and FC 18
        // without. Samples take two bytes whatever bits says.
        data += (flags & 2) ? std::string{char(u & 0xff), char(u >> 8)} : std::string{char(u >> 8), char(u & 0xff)};
    }
    // A size of all ones, which is -1, marks a data chunk of unknown length that runs to the end
    // of the file.
    return std::string("caff") + be(1, 2) + be(0, 2) + "desc" + be(desc.size(), 8) + desc + "data" +
           be(sizedData ? data.size() : ~uint64_t(0), 8) + data;
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// caller reads it.
void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class SystemSounds : public testsupport::AppFixture {
protected:
    // Reusing a name replaces the earlier contents, so a loop over cases can keep one file name.
    std::string file(const std::string& name, const std::string& bytes) {
        std::string p = dataDir->path() + "/" + name;
        write(p, bytes);
        return p;
    }
};

TEST_F(SystemSounds, CafFilesOfSixteenBitIntegersAreRead) {
    const std::vector<int16_t> samples{0, 1000, -1000, 32767, -32768};
    struct Case {
        const char* name;
        std::string bytes;
        bool readable;
    };
    // The truncated case keeps 30 bytes: 8 of file header, 12 of chunk header and only 10 of the
    // 32 description bytes.
    const Case cases[] = {
        {"big-endian", caf(16000, 0, 16, samples), true},
        {"little-endian", caf(16000, 2, 16, samples), true},
        {"data to the end of the file", caf(16000, 0, 16, samples, false), true},
        {"floating point", caf(16000, 1, 16, samples), false},
        {"8-bit", caf(16000, 0, 8, samples), false},
        {"not linear PCM", caf(16000, 0, 16, samples, true, "aac "), false},
        {"no rate", caf(0, 0, 16, samples), false},
        {"truncated", caf(16000, 0, 16, samples).substr(0, 30), false},
        {"not a CAF file", "RIFF....WAVE", false},
    };
    for (const Case& c : cases) {
        auto audio = readCafFile(file("s.caf", c.bytes));
        ASSERT_EQ(audio.has_value(), c.readable) << c.name;
        if (!audio) continue;
        EXPECT_EQ(audio->sampleRate, 16000) << c.name;
        EXPECT_EQ(audio->channels, 1) << c.name;
        EXPECT_EQ(audio->samples, samples) << c.name;
    }
}

TEST_F(SystemSounds, AMadeSoundPlaysForItsLengthAndTellsItsCompletion) {
    uint32_t fromCaf = SystemSound::create(file("a.caf", caf(8000, 0, 16, std::vector<int16_t>(4000, 100))));
    ASSERT_TRUE(writeWavFile(dataDir->path() + "/b.wav", makeTone(440, 1.0)));
    uint32_t fromWav = SystemSound::create(dataDir->path() + "/b.wav");
    ASSERT_NE(fromCaf, 0u);
    ASSERT_NE(fromWav, 0u);
    EXPECT_NE(fromCaf, fromWav);
    EXPECT_EQ(SystemSound::create(file("c.caf", "noise")), 0u);
    EXPECT_EQ(SystemSound::create(dataDir->path() + "/missing.caf"), 0u);

    std::vector<uint32_t> ended;
    ASSERT_TRUE(SystemSound::addCompletion(fromCaf, [&](uint32_t id) { ended.push_back(id); }));
    SystemSound::play(fromCaf);
    ASSERT_EQ(AudioPlayer::history().size(), 1u);
    EXPECT_EQ(AudioPlayer::history()[0].audio.samples.size(), 4000u) << "the file's samples are what plays";
    // 4000 samples at 8000 a second last 0.5 seconds, so the completion is still due at 0.49 and
    // has come by 0.51.
    advance(0.49);
    EXPECT_TRUE(ended.empty());
    advance(0.02);
    EXPECT_EQ(ended, std::vector<uint32_t>{fromCaf});
    SystemSound::play(fromCaf);
    advance(0.6);
    EXPECT_EQ(ended.size(), 2u) << "told at the end of every play";

    EXPECT_TRUE(SystemSound::dispose(fromCaf));
    EXPECT_FALSE(SystemSound::exists(fromCaf));
    EXPECT_FALSE(SystemSound::dispose(fromCaf));
    EXPECT_FALSE(SystemSound::addCompletion(fromCaf, [](uint32_t) {}));
    SystemSound::play(fromCaf);
    advance(1);
    EXPECT_EQ(ended.size(), 2u) << "a disposed sound neither plays nor tells";
    // The two entries are the plays before dispose; the play after it added none.
    EXPECT_EQ(AudioPlayer::history().size(), 2u);
}

TEST_F(SystemSounds, TheVibrationLastsItsTimeAndTellsItsCompletion) {
    int ended = 0;
    EXPECT_TRUE(SystemSound::exists(SystemSound::kVibrate));
    ASSERT_TRUE(SystemSound::addCompletion(SystemSound::kVibrate, [&](uint32_t) { ++ended; }));
    SystemSound::play(SystemSound::kVibrate);
    EXPECT_EQ(SystemSound::played(), std::vector<uint32_t>{SystemSound::kVibrate});
    EXPECT_TRUE(AudioPlayer::history().empty()) << "nothing to hear";
    // Advancing by exactly the length is enough: a completion due at that moment is told.
    advance(SystemSound::kVibrationSeconds);
    EXPECT_EQ(ended, 1);
}

TEST_F(SystemSounds, TheClientsNewMessageSoundShipsAsAShortCaf) {
    auto audio = readCafFile(Bundle::resourcePath() + "/ChatClient.bundle/in.caf");
    ASSERT_TRUE(audio);
    EXPECT_GT(audio->seconds(), 0.1);
    EXPECT_LT(audio->seconds(), 1.0);
}

// ---------------------------------------------------------------- movie export

std::string box(const char* type, const std::string& payload) { return be(8 + payload.size(), 4) + type + payload; }

class MovieExport : public SystemSounds {
protected:
    // Exports and waits for the end, as a caller blocking on it would.
    AssetExportSession::Status run(AssetExportSession& session) {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        // The lock is taken only after this call returns, so a callback made during the call
        // cannot deadlock. Notifying under the lock keeps run from returning, and destroying cv,
        // while notify_all is still at work.
        session.exportAsynchronously([&] {
            std::lock_guard g(m);
            done = true;
            cv.notify_all();
        });
        std::unique_lock g(m);
        // The predicate covers a callback that came before the wait. There is no time limit, so a
        // failed export has to call back too.
        cv.wait(g, [&] { return done; });
        return session.status();
    }
};

TEST_F(MovieExport, MoviesAreWrittenAsMpeg4AndNothingElseIsExported) {
    std::string moov = box("moov", "header"), mdat = box("mdat", std::string(40, 'x'));
    struct Case {
        const char* name;
        std::string bytes;
        bool movie;
    };
    // A 32-bit size of 1 says that a 64-bit size follows the type, here 16 header bytes + 3 of
    // media = 19. The cut moov box still claims 14 bytes but has 10.
    const Case cases[] = {
        {"QuickTime", box("ftyp", "qt  " + be(0, 4) + "qt  ") + moov + mdat, true},
        {"no file type box", box("wide", "") + mdat + moov, true},
        {"large media box", box("ftyp", "isom" + be(0, 4)) + moov + be(1, 4) + "mdat" + be(16 + 3, 8) + "abc", true},
        {"no movie box", box("ftyp", "qt  " + be(0, 4)) + mdat, false},
        {"a box running past the end", box("ftyp", "qt  ") + moov.substr(0, 10), false},
        {"text", "this is not a movie at all", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string source = file("m" + std::to_string(n) + ".MOV", c.bytes);
        std::string target = dataDir->path() + "/m" + std::to_string(n++) + ".mp4";
        auto presets = AssetExportSession::exportPresetsCompatibleWithAsset(source);
        EXPECT_EQ(presets.size(), c.movie ? 1u : 0u) << c.name;
        AssetExportSession session(source, AssetExportSession::kPresetHighestQuality);
        session.outputURL = target;
        session.outputFileType = AssetExportSession::kFileTypeMPEG4;
        EXPECT_EQ(run(session), c.movie ? AssetExportSession::Status::Completed : AssetExportSession::Status::Failed)
            << c.name;
        if (!c.movie) {
            EXPECT_FALSE(fileExists(target)) << c.name;
            continue;
        }
        std::string out;
        ASSERT_TRUE(readFile(target, out)) << c.name;
        // Size, type, major brand, minor version and two compatible brands, four bytes each, make
        // the 24 that the box gives as its size.
        EXPECT_EQ(out.substr(0, 24), be(24, 4) + "ftypmp42" + be(0, 4) + "isommp42") << c.name;
        EXPECT_NE(out.find(moov), std::string::npos) << c.name;
        // The search starts past the first box's type at offset 4, so it would find a source's own
        // ftyp box copied along.
        EXPECT_EQ(out.find("ftyp", 8), std::string::npos) << c.name << ": one file type box";
    }
    // Failed exports are recorded as well, one for each case.
    EXPECT_EQ(AssetExportSession::history().size(), std::size(cases));
}

TEST_F(MovieExport, AnExportNeverWritesOverAFileOrIntoAnotherType) {
    std::string source = file("a.MOV", box("ftyp", "qt  ") + box("moov", "") + box("mdat", ""));
    std::string taken = file("taken.mp4", "keep me");
    AssetExportSession over(source, AssetExportSession::kPresetHighestQuality);
    over.outputURL = taken;
    over.outputFileType = AssetExportSession::kFileTypeMPEG4;
    EXPECT_EQ(run(over), AssetExportSession::Status::Failed);
    std::string kept;
    // The status alone would not show whether the file was touched before the export failed.
    ASSERT_TRUE(readFile(taken, kept));
    EXPECT_EQ(kept, "keep me");

    AssetExportSession other(source, AssetExportSession::kPresetHighestQuality);
    other.outputURL = dataDir->path() + "/b.mov";
    other.outputFileType = "com.apple.quicktime-movie";
    EXPECT_EQ(run(other), AssetExportSession::Status::Failed);
    EXPECT_FALSE(other.error().empty());
}

}  // namespace
