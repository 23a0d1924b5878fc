#include "marlquist/tunelist/TunePaths.h"

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "marlquist/platform/Text.h"

namespace marlquist {

namespace {

struct CaselessLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        return platform::compareCaseless(a, b) < 0;
    }
};

// The addresses of the entries that go, in one flat table with linear probing: one block
// instead of a node per address, so a sweep over a large registry costs one probe per entry
// rather than a chain of scattered nodes.
class AddressSet {
  public:
    explicit AddressSet(const std::vector<const std::string*>& addresses) {
        std::size_t size = 16;
        while (size < addresses.size() * 2) {
            size *= 2;
        }
        table_.assign(size, nullptr);
        for (const std::string* address : addresses) {
            std::size_t at = slotOf(address);
            while (table_[at] != nullptr && table_[at] != address) {
                at = (at + 1) & (table_.size() - 1);
            }
            table_[at] = address;
        }
    }

    bool contains(const std::string* address) const {
        for (std::size_t at = slotOf(address); table_[at] != nullptr;
             at = (at + 1) & (table_.size() - 1)) {
            if (table_[at] == address) {
                return true;
            }
        }
        return false;
    }

  private:
    std::size_t slotOf(const std::string* address) const {
        // Heap addresses share their low bits; a multiplicative hash spreads them.
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & (table_.size() - 1);
    }

    std::vector<const std::string*> table_;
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
    // Distinct entries of this registry as many as it holds are all of them: the registry
    // empties without a single search (select all, then delete).
    if (entries.size() == impl.entries.size()) {
        clear();
        return;
    }
    // A search costs about log2(n) comparisons of paths; past a few entries per thousand of
    // the registry, walking it once and checking each stored string's address is cheaper.
    if (entries.size() * 64 < impl.entries.size()) {
        for (Entry entry : entries) {
            remove(*entry);
        }
        return;
    }
    const AddressSet going(entries);
    for (auto at = impl.entries.begin(); at != impl.entries.end();) {
        if (going.contains(&at->first)) {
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
