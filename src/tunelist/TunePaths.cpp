#include "marlquist/tunelist/TunePaths.h"

#include <map>
#include <string_view>

#include "marlquist/platform/Text.h"

namespace marlquist {

namespace {

struct CaselessLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        return platform::compareCaseless(a, b) < 0;
    }
};

}  // namespace

// A node-based map: a stored key never moves while its entry exists, so tune nodes can point at
// it; the mapped value is the tune node that does.
struct TunePaths::Impl {
    std::map<std::string, Node*, CaselessLess> entries;
};

TunePaths::TunePaths() : impl_(std::make_unique<Impl>()) {}

TunePaths::~TunePaths() = default;

TunePaths::Entry TunePaths::add(const std::string& path) {
    return &impl_->entries.try_emplace(path, nullptr).first->first;
}

TunePaths::Entry TunePaths::find(const std::string& path) const {
    const auto found = impl_->entries.find(std::string_view(path));
    return found != impl_->entries.end() ? &found->first : nullptr;
}

bool TunePaths::remove(const std::string& path) {
    // Look up first and erase by position: path may be the very key that goes.
    const auto found = impl_->entries.find(std::string_view(path));
    if (found == impl_->entries.end()) {
        return false;
    }
    impl_->entries.erase(found);
    return true;
}

void TunePaths::clear() {
    impl_->entries.clear();
}

std::size_t TunePaths::size() const {
    return impl_->entries.size();
}

Node* TunePaths::nodeOf(Entry entry) const {
    if (entry == nullptr) {
        return nullptr;
    }
    const auto found = impl_->entries.find(std::string_view(*entry));
    return found != impl_->entries.end() && &found->first == entry ? found->second : nullptr;
}

void TunePaths::setNode(Entry entry, Node* node) {
    if (entry == nullptr) {
        return;
    }
    const auto found = impl_->entries.find(std::string_view(*entry));
    if (found != impl_->entries.end() && &found->first == entry) {
        found->second = node;
    }
}

}  // namespace marlquist
