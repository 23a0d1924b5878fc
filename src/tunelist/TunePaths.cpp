#include "marlquist/tunelist/TunePaths.h"

#include <map>
#include <string_view>
#include <unordered_set>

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
    // Where the path looked up last without success would go: AddPath adds that very path
    // next, and an insertion at the right hint needs no search of its own.
    Map::iterator insertHint = entries.end();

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
    Impl& impl = *impl_;
    const std::size_t before = impl.entries.size();
    const auto at = impl.entries.emplace_hint(impl.insertHint, path, nullptr);
    if (impl.entries.size() != before) {
        impl.insertHint = impl.entries.end();
    }
    impl.lastAdded = at;
    return &at->first;
}

TunePaths::Entry TunePaths::find(const std::string& path) const {
    Impl& impl = *impl_;
    const auto found = impl.entries.lower_bound(std::string_view(path));
    if (found == impl.entries.end() ||
        impl.entries.key_comp()(std::string_view(path), found->first)) {
        impl.insertHint = found;
        return nullptr;
    }
    impl.lastFound = found;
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
    if (found == impl_->insertHint) {
        impl_->insertHint = impl_->entries.end();
    }
    impl_->entries.erase(found);
    return true;
}

void TunePaths::removeEntries(const std::vector<Entry>& entries) {
    Impl& impl = *impl_;
    // A search costs about log2(n) comparisons of paths; past a few entries per thousand of
    // the registry, walking it once and checking each stored string's address is cheaper.
    if (entries.size() * 64 < impl.entries.size()) {
        for (Entry entry : entries) {
            remove(*entry);
        }
        return;
    }
    const std::unordered_set<Entry> going(entries.begin(), entries.end());
    for (auto at = impl.entries.begin(); at != impl.entries.end();) {
        if (going.count(&at->first) != 0) {
            at = impl.entries.erase(at);
        } else {
            ++at;
        }
    }
    impl.lastAdded = impl.lastFound = impl.insertHint = impl.entries.end();
}

void TunePaths::clear() {
    impl_->entries.clear();
    impl_->lastAdded = impl_->entries.end();
    impl_->lastFound = impl_->entries.end();
    impl_->insertHint = impl_->entries.end();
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
