#pragma once
// Stand-in for the system's movie export. This machine has no video codec, so
// an export copies the movie's media as it is: a movie (an ISO base media
// file, as QuickTime and MPEG-4 movies are) is written as an MPEG-4 file, its
// file-type box saying so, on a thread of its own. What was exported is kept
// for tests to read.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

class AssetExportSession {
public:
    static constexpr const char* kPresetHighestQuality = "AVAssetExportPresetHighestQuality";
    static constexpr const char* kFileTypeMPEG4 = "public.mpeg-4";
    enum class Status { Waiting, Exporting, Completed, Failed };

    // The presets a movie file allows; none for a file that is no movie.
    static std::vector<std::string> exportPresetsCompatibleWithAsset(const std::string& moviePath);

    AssetExportSession(std::string moviePath, std::string presetName);
    std::string outputURL;
    std::string outputFileType;
    bool shouldOptimizeForNetworkUse = false;

    // The completion runs on the export's own thread once it has ended.
    void exportAsynchronously(std::function<void()> completion);
    Status status() const;
    std::string error() const;

    struct Export {
        std::string source, output, preset, fileType;
        bool optimizedForNetwork = false;
        bool ok = false;
    };
    static std::vector<Export> history();
    static void resetForTests();

private:
    void run();
    struct State;
    std::string source_, preset_;
    std::shared_ptr<State> state_;
};

}  // namespace plat
