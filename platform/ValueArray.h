#pragma once
// The growable arrays of numbers in place of the framework's (MFC's CArray): one std::vector under
// the framework's calls, every indexed access checked (std::out_of_range). The TOF chain and the
// instrument maker's libraries derive their own array types from it, so overloads can tell them apart.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform {

template <class T>
class ValueArray {
public:
    using value_type = T;

    ValueArray() = default;
    ValueArray(std::initializer_list<T> values) : m_values(values) {}
    explicit ValueArray(std::vector<T> values) : m_values(std::move(values)) {}

    std::ptrdiff_t GetSize() const noexcept { return static_cast<std::ptrdiff_t>(m_values.size()); }
    std::ptrdiff_t GetCount() const noexcept { return GetSize(); }
    bool IsEmpty() const noexcept { return m_values.empty(); }
    std::ptrdiff_t GetUpperBound() const noexcept { return GetSize() - 1; }
    /// New elements are 0; a negative size throws.
    void SetSize(std::ptrdiff_t size) {
        if (size < 0) throw std::out_of_range("array size below zero");
        m_values.resize(static_cast<std::size_t>(size));
    }

    T GetAt(std::ptrdiff_t i) const { return m_values[checked(i)]; }
    T& ElementAt(std::ptrdiff_t i) { return m_values[checked(i)]; }
    void SetAt(std::ptrdiff_t i, T value) { m_values[checked(i)] = value; }
    /// Grows the array to i + 1 elements (new ones 0) when needed, then sets element i.
    void SetAtGrow(std::ptrdiff_t i, T value) {
        if (i < 0) throw std::out_of_range("array index below zero");
        if (static_cast<std::size_t>(i) >= m_values.size()) m_values.resize(static_cast<std::size_t>(i) + 1);
        m_values[static_cast<std::size_t>(i)] = value;
    }
    T& operator[](std::ptrdiff_t i) { return m_values[checked(i)]; }
    const T& operator[](std::ptrdiff_t i) const { return m_values[checked(i)]; }

    /// Appends; returns the new element's index.
    std::ptrdiff_t Add(T value) {
        m_values.push_back(value);
        return GetSize() - 1;
    }
    /// Appends the other array; returns the index of its first element here.
    std::ptrdiff_t Append(const ValueArray& other) {
        const std::ptrdiff_t at = GetSize();
        m_values.insert(m_values.end(), other.m_values.begin(), other.m_values.end());
        return at;
    }
    void Copy(const ValueArray& other) {
        if (this != &other) m_values = other.m_values;
    }
    /// Inserts `count` copies of `value` before element i (i may be the size).
    void InsertAt(std::ptrdiff_t i, T value, std::ptrdiff_t count = 1) {
        if (i < 0 || i > GetSize() || count < 0) throw std::out_of_range("array insert position out of range");
        m_values.insert(m_values.begin() + i, static_cast<std::size_t>(count), value);
    }
    /// Removes `count` elements from i on.
    void RemoveAt(std::ptrdiff_t i, std::ptrdiff_t count = 1) {
        if (i < 0 || count < 0 || i > GetSize() || count > GetSize() - i)
            throw std::out_of_range("array range out of range");
        m_values.erase(m_values.begin() + i, m_values.begin() + i + count);
    }
    void RemoveAll() noexcept { m_values.clear(); }

    T* GetData() noexcept { return m_values.data(); }
    const T* GetData() const noexcept { return m_values.data(); }
    std::vector<T>& vector() noexcept { return m_values; }
    const std::vector<T>& vector() const noexcept { return m_values; }
    auto begin() noexcept { return m_values.begin(); }
    auto end() noexcept { return m_values.end(); }
    auto begin() const noexcept { return m_values.begin(); }
    auto end() const noexcept { return m_values.end(); }

    friend bool operator==(const ValueArray& a, const ValueArray& b) { return a.m_values == b.m_values; }

private:
    std::size_t checked(std::ptrdiff_t i) const {
        if (i < 0 || static_cast<std::size_t>(i) >= m_values.size()) throw std::out_of_range("array index out of range");
        return static_cast<std::size_t>(i);
    }

    std::vector<T> m_values;
};

/// Unsigned 32-bit values: spectrum numbers, tune ids, run times.
class DWORDArray : public ValueArray<std::uint32_t> {
public:
    using ValueArray::ValueArray;
};

}  // namespace platform

using platform::DWORDArray;
using platform::ValueArray;
