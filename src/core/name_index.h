// Names to numbers by hashing: the compiler's sets of node names and their
// numbers, and the compiled node numbers that node matching looks up, found
// in constant time whatever the size of the network. The names are views
// of strings that must outlive the index.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvo {

class NameIndex {
 public:
  // Room for expected names without growing.
  explicit NameIndex(std::size_t expected = 0) { Rehash(expected); }

  // The value stored for name, or -1.
  int Find(std::string_view name) const { return Find(name, Hash(name)); }
  // The same with the name's HashOf.
  int Find(std::string_view name, std::size_t hash) const {
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& s = slots_[at];
      if (s.value < 0) return -1;
      if (s.Name() == name) return s.value;
    }
  }
  bool Contains(std::string_view name) const { return Find(name) >= 0; }

  // Stores value (0 or more) for name unless name is there; returns the
  // value the name then has.
  int Insert(std::string_view name, int value) { return Emplace(name, value).first; }

  // Insert that also says whether the name was new: one search where a
  // Contains and an Insert would make two.
  std::pair<int, bool> Emplace(std::string_view name, int value) { return Emplace(name, value, Hash(name)); }
  // The same with the name's HashOf.
  std::pair<int, bool> Emplace(std::string_view name, int value, std::size_t hash) {
    if (name.size() > UINT32_MAX) throw std::length_error("name too long to index");
    if (2 * (size_ + 1) > slots_.size()) Rehash(2 * (size_ + 1));
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      Slot& s = slots_[at];
      if (s.value < 0) {
        s = {name.data(), static_cast<std::uint32_t>(name.size()), value};
        ++size_;
        return {value, true};
      }
      if (s.Name() == name) return {s.value, false};
    }
  }

  std::size_t Size() const { return size_; }

  // A large index lives outside the processor's caches, and each search
  // waits for its slot and for the characters of the name there. A pass
  // over many names can hash each once (HashOf), and ask for the slot of a
  // name some searches ahead and, once that has come, for the characters
  // of the name it holds: the searches then find both in the cache. Asking
  // changes nothing and reads nothing the processor must wait for but the
  // slot itself (PrefetchName).
  static std::size_t HashOf(std::string_view name) { return Hash(name); }
  void PrefetchSlot(std::size_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }
  void PrefetchName(std::size_t hash) const { __builtin_prefetch(slots_[hash & mask_].data); }

 private:
  // A name's characters and length, in 16 bytes: a large network's index
  // is two slots a name.
  struct Slot {
    const char* data = nullptr;
    std::uint32_t size = 0;
    int value = -1;
    std::string_view Name() const { return {data, size}; }
  };

  // 64-bit FNV-1a with a final mix, so that names differing only at the end
  // spread over the low bits the mask keeps.
  static std::size_t Hash(std::string_view name) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (unsigned char c : name) h = (h ^ c) * 0x100000001b3u;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
  }

  // At least twice as many slots as names, a power of two.
  void Rehash(std::size_t names) {
    std::size_t n = 16;
    while (n < 2 * names) n *= 2;
    if (n <= slots_.size()) return;
    std::vector<Slot> old(n);
    old.swap(slots_);
    mask_ = n - 1;
    size_ = 0;
    for (const Slot& s : old) {
      if (s.value >= 0) Insert(s.Name(), s.value);
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace kalvo
