#pragma once
// 32-bit FNV-1a over the UTF-16 code units of a text taken as bytes, low byte
// first (offset basis 0x811C9DC5, prime 16777619): the hash of the control
// name index and of the text-style map. Keys compare exactly.
#include <cstddef>
#include <cstdint>
#include <string>

struct Fnv1aHash {
    static uint32_t Hash(const wchar_t* text, size_t length) {
        uint32_t hash = 0x811C9DC5u;
        for (size_t i = 0; i < length; ++i) {
            const uint16_t unit = static_cast<uint16_t>(text[i]);
            hash = (hash ^ (unit & 0xFFu)) * 16777619u;
            hash = (hash ^ (unit >> 8)) * 16777619u;
        }
        return hash;
    }
    size_t operator()(const std::wstring& text) const { return Hash(text.data(), text.size()); }
};
