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
    using Map = std::map<std::string, Node*, CaselessLess>;
    Map entries;
    // The entries added and found last: AddPath asks for the node of an entry right after
    // adding or finding it, which then needs no second search.
    Map::iterator lastAdded = entries.end();
    Map::iterator lastFound = entries.end();

    Map::iterator locate(Entry entry) {
        if (lastAdded != entries.end() && &lastAdded->first == entry) {
            return lastAdded;
        }
        if (lastFound != entries.end() && &lastFound->first == entry) {
            return lastFound;
        }
        const auto found = entries.find(std::string_view(*entry));
        return found != entries.end() && &found->first == entry ? found : entries.end();
    }
};

TunePaths::TunePaths() : impl_(std::make_unique<Impl>()) {}

TunePaths::~TunePaths() = default;

TunePaths::Entry TunePaths::add(const std::string& path) {
    impl_->lastAdded = impl_->entries.try_emplace(path, nullptr).first;
    return &impl_->lastAdded->first;
}

TunePaths::Entry TunePaths::find(const std::string& path) const {
    const auto found = impl_->entries.find(std::string_view(path));
    if (found == impl_->entries.end()) {
        return nullptr;
    }
    impl_->lastFound = found;
    return &found->first;
}

bool TunePaths::remove(const std::string& path) {
    // Look up first and erase by position: path may be the very key that goes.
    const auto found = impl_->entries.find(std::string_view(path));
    if (found == impl_->entries.end()) {
        return false;
    }
    if (found == impl_->lastAdded) {
        impl_->lastAdded = impl_->entries.end();
    }
    if (found == impl_->lastFound) {
        impl_->lastFound = impl_->entries.end();
    }
    impl_->entries.erase(found);
    return true;
}

void TunePaths::clear() {
    impl_->entries.clear();
    impl_->lastAdded = impl_->entries.end();
    impl_->lastFound = impl_->entries.end();
}

std::size_t TunePaths::size() const {
    return impl_->entries.size();
}

Node* TunePaths::nodeOf(Entry entry) const {
    if (entry == nullptr) {
        return nullptr;
    }
    const auto found = impl_->locate(entry);
    return found != impl_->entries.end() ? found->second : nullptr;
}

void TunePaths::setNode(Entry entry, Node* node) {
    if (entry == nullptr) {
        return;
    }
    const auto found = impl_->locate(entry);
    if (found != impl_->entries.end()) {
        found->second = node;
    }
}

}  // namespace marlquist
