#pragma once
// Whether this process began the web engine's start (once a run, on the first
// engine web view): the engine's threads may run from then on.

namespace plat {

bool webEngineStartBegun();

}  // namespace plat
