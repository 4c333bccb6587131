// Typing into a field in a window, key by key, against one paste of the same
// text: the fair baseline, since a paste is a single edit whatever its length.
// Per character, typing should cost about what pasting does, at any length.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {

using namespace plat;

// What the screens' delegates do on each key: read the field's length and
// work out the length after the edit.
struct LengthLimit : TextFieldDelegate {
    size_t limit = 1 << 30;
    bool textFieldShouldChangeCharactersInRange(TextField& tf, Range range, const std::string& replacement) override {
        return tf.textLength() - range.length + utf16Length(replacement) <= limit;
    }
};

struct Field {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    std::shared_ptr<TextField> field = std::make_shared<TextField>(Rect{10, 100, 300, 40});
    std::shared_ptr<LengthLimit> delegate = std::make_shared<LengthLimit>();
    std::shared_ptr<int> observer = std::make_shared<int>(0);
    Field() {
        RunLoop::main().reset();
        window->addSubview(field);
        field->setDelegate(delegate);
        // A screen listening to every change, as the forms do.
        NotificationCenter::defaultCenter().addObserver(observer, kTextFieldTextDidChangeNotification,
                                                        [o = observer.get()](const Notification&) { ++*o; });
        field->becomeFirstResponder();
    }
    ~Field() { NotificationCenter::defaultCenter().removeObserver(observer.get()); }
};

std::string textOf(int64_t n) {
    // Mixed scripts, with a character outside the basic plane now and then.
    static const std::string pattern = "ab1 中文😀xyz";
    std::string s;
    while (int64_t(s.size()) < n * 2) s += pattern;
    std::string out;
    int64_t chars = 0;
    for (size_t i = 0; i < s.size() && chars < n;) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        out.append(s, i, len);
        i += len;
        ++chars;
    }
    return out;
}

void BM_TypeCharacters(benchmark::State& state) {
    std::string text = textOf(state.range(0));
    for (auto _ : state) {
        Field f;
        benchmark::DoNotOptimize(f.field->typeText(text));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TypeCharacters)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PasteText(benchmark::State& state) {
    std::string text = textOf(state.range(0));
    for (auto _ : state) {
        Field f;
        benchmark::DoNotOptimize(f.field->paste(text));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PasteText)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Deleting key by key from the end of a long text.
void BM_DeleteBackward(benchmark::State& state) {
    std::string text = textOf(state.range(0));
    for (auto _ : state) {
        Field f;
        f.field->paste(text);
        while (f.field->deleteBackward()) {
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DeleteBackward)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
