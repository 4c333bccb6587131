// Voice conversion next to the bare codec loop over the same samples: the
// file handling (chunk walk, framing, header) should cost little beyond the
// codec itself.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

extern "C" {
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
}

#include "chat/IMVoiceConverter.h"
#include "platform/media/Wav.h"
#include "support/TempDir.h"

namespace {

// Both the length of the generated tone and the audio credited to each iteration, so the rates
// stay right if it changes. At 8000 Hz it gives 40,000 samples, or 250 codec frames of 160.
constexpr double kSeconds = 5.0;

struct Files {
    testsupport::TempDir dir;
    // These paths are built from dir, so dir must stay declared before them.
    std::string wav = dir.path() + "/in.wav", amr = dir.path() + "/in.amr", out = dir.path() + "/out";
    plat::PcmAudio tone = plat::makeTone(440, kSeconds, 8000, 0.5);
    Files() {
        plat::writeWavFile(wav, tone);
        // Needs the WAV written just above; the AMR file it makes is the input of both decoding
        // benchmarks.
        IMVoiceConverter::wavToAmr(wav, amr);
    }
};

Files& files() {
    // Built on the first call and kept until exit, so the benchmarks share one set of inputs; each
    // calls this before its loop, which leaves the set-up untimed.
    static Files f;
    return f;
}

void BM_WavToAmrFile(benchmark::State& state) {
    auto& f = files();
    for (auto _ : state) benchmark::DoNotOptimize(IMVoiceConverter::wavToAmr(f.wav, f.out + ".amr"));
    // The library multiplies the value by the iteration count and divides by the time: 5 seconds
    // of audio converted in 10 ms reads as 500.
    state.counters["audio_s_per_s"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WavToAmrFile)->Unit(benchmark::kMillisecond);

void BM_BareEncodeLoop(benchmark::State& state) {
    auto& f = files();
    unsigned char frame[32];
    for (auto _ : state) {
        // A new encoder for each iteration starts from the same state, and its creation and
        // release are part of the measured time.
        void* enc = Encoder_Interface_init(0);
        size_t bytes = 0;
        for (size_t i = 0; i + 160 <= f.tone.samples.size(); i += 160)
            bytes += Encoder_Interface_Encode(enc, MR122, f.tone.samples.data() + i, frame, 0);
        Encoder_Interface_exit(enc);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BareEncodeLoop)->Unit(benchmark::kMillisecond);

void BM_AmrToWavFile(benchmark::State& state) {
    auto& f = files();
    for (auto _ : state) benchmark::DoNotOptimize(IMVoiceConverter::amrToWav(f.amr, f.out + ".wav"));
    state.counters["audio_s_per_s"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AmrToWavFile)->Unit(benchmark::kMillisecond);

void BM_BareDecodeLoop(benchmark::State& state) {
    auto& f = files();
    // The frames in memory, as the codec sees them.
    std::vector<unsigned char> frames;
    {
        FILE* in = std::fopen(f.amr.c_str(), "rb");
        unsigned char buf[4096];
        size_t n;
        while (in && (n = std::fread(buf, 1, sizeof buf, in)) > 0) frames.insert(frames.end(), buf, buf + n);
        if (in) std::fclose(in);
    }
    short pcm[160];
    for (auto _ : state) {
        void* dec = Decoder_Interface_init();
        // Skips the 6-byte AMR file header, then takes fixed 32-byte frames, one header byte and
        // 31 of speech, so the third starts at 70. This stride fits only the 12.2 kbit/s mode.
        for (size_t at = 6; at + 32 <= frames.size(); at += 32) Decoder_Interface_Decode(dec, &frames[at], pcm, 0);
        Decoder_Interface_exit(dec);
        benchmark::DoNotOptimize(pcm[0]);
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BareDecodeLoop)->Unit(benchmark::kMillisecond);

}  // namespace
