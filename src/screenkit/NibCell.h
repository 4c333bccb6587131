#pragma once
// A cell made from its nib: the nib is registered with its builder on first use,
// and a nib that holds no such cell falls back to the builder's first view.

#include <memory>
#include <vector>

#include "platform/ui/Nib.h"

template <class Cell>
std::shared_ptr<Cell> cellFromNib(const char* name, std::vector<plat::ViewPtr> (*build)()) {
    if (!plat::hasNib(name)) plat::registerNib(name, build);
    for (auto& v : plat::loadNib(name))
        if (auto cell = std::dynamic_pointer_cast<Cell>(v)) return cell;
    return std::static_pointer_cast<Cell>(build().front());
}
