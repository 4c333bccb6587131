// The desktop window: shows the rendered screen, turns clicks into taps and
// key presses into typing. Built into the program only.
#ifdef GUIDEAPP_HAS_SDL

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/automation/Driver.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/FrameScheduler.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

int runSdlWindow(const std::function<bool(std::string&)>& launch) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "guideapp: cannot open a window: %s\n", SDL_GetError());
        return 1;
    }
    const double scale = plat::Screen::scale();
    const int w = 320, h = 568;
    SDL_Window* win = SDL_CreateWindow("guideapp", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                       SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* ren = win ? SDL_CreateRenderer(win, -1, 0) : nullptr;
    if (!ren) {
        std::fprintf(stderr, "guideapp: cannot open a window: %s\n", SDL_GetError());
        if (win) SDL_DestroyWindow(win);
        SDL_Quit();
        return 1;
    }
    SDL_RenderSetLogicalSize(ren, w, h);
    SDL_Texture* tex = nullptr;
    int texW = 0, texH = 0;

    std::string error;
    if (!launch(error)) {
        std::fprintf(stderr, "guideapp: %s\n", error.c_str());
        SDL_DestroyRenderer(ren);
        SDL_DestroyWindow(win);
        SDL_Quit();
        return 1;
    }

    plat::Driver driver;
    auto& loop = plat::RunLoop::main();
    plat::FrameScheduler frames;
    SDL_StartTextInput();
    bool running = true;
    while (running) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            frames.setNeedsDisplay();
            switch (e.type) {
                case SDL_QUIT:
                    running = false;
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (e.button.button == SDL_BUTTON_LEFT) driver.tapAt(plat::Point{double(e.button.x), double(e.button.y)});
                    break;
                case SDL_TEXTINPUT:
                    driver.type(e.text.text);
                    break;
                case SDL_KEYDOWN: {
                    auto window = driver.window();
                    auto input = window ? std::dynamic_pointer_cast<plat::TextInput>(window->firstResponder()) : nullptr;
                    if (!input) break;
                    if (e.key.keysym.sym == SDLK_BACKSPACE) input->deleteBackward();
                    if (e.key.keysym.sym == SDLK_RETURN) input->typeCharacter("\n");
                    break;
                }
                default:
                    break;
            }
        }
        frames.noteLoopTurn(loop.runOnce());

        // Nothing changed: no frame (the last one stays on screen).
        // Paced by real time, whatever clock the run loop reads.
        const double now = SDL_GetTicks64() / 1000.0;
        if (!frames.beginFrame(now)) {
            SDL_Delay(Uint32(std::min(frames.secondsUntilFrame(now), 0.016) * 1000) + 1);
            continue;
        }
        if (auto window = driver.window()) {
            if (auto img = plat::renderWindow(*window, scale)) {
                if (!tex || texW != img->pixelWidth() || texH != img->pixelHeight()) {
                    if (tex) SDL_DestroyTexture(tex);
                    texW = img->pixelWidth();
                    texH = img->pixelHeight();
                    tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, texW, texH);
                }
                if (tex) SDL_UpdateTexture(tex, nullptr, img->rgba().data(), texW * 4);
            }
        }
        SDL_RenderClear(ren);
        if (tex) SDL_RenderCopy(ren, tex, nullptr, nullptr);
        SDL_RenderPresent(ren);
    }
    SDL_StopTextInput();
    if (tex) SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(ren);
    SDL_DestroyWindow(win);
    SDL_Quit();
    return 0;
}

#endif  // GUIDEAPP_HAS_SDL
