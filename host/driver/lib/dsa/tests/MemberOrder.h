#pragma once

// The order of an interface face's members as an in-process client sees it: the vtable slot of
// each virtual operation and the offset of each data member, read from their member pointers as
// the Itanium C++ ABI (GCC and Clang on Linux) lays them out. A pointer to a virtual function
// holds 1 plus the operation's byte offset in the vtable; a pointer to a data member holds the
// member's byte offset.
//
// A test types the members of a face in the order its clients rely on and checks them:
//
//   #define FILTER_OPERATIONS(X, Face) X(Face, Configure) X(Face, get_Bypass) X(Face, put_Bypass) ...
//   #define FILTER_DELEGATES(X, Face) X(Face, Bypass) X(Face, MaxFrequency) ...
//   halqtest::ExpectSlotOrder("LibDsaFilter", {FILTER_OPERATIONS(HALQ_FACE_OPERATION, LibDsaFilter)});
//   halqtest::ExpectMemberOrder("LibDsaFilter", {FILTER_DELEGATES(HALQ_FACE_MEMBER, LibDsaFilter)});
//
// The operations must fill the slots right after the virtual destructor's two (complete and
// deleting), one after another; the data members must follow one another with nothing between.

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include <gtest/gtest.h>

namespace halqtest {

struct FacePlace {
    std::string_view name;
    std::ptrdiff_t place; // slot of an operation (-1: not virtual), byte offset of a data member
    std::size_t size;     // of a data member
};

template <class Pointer>
std::ptrdiff_t VirtualSlot(Pointer pointer)
{
    static_assert(sizeof(Pointer) == 2 * sizeof(std::ptrdiff_t), "an Itanium pointer to member function");
    std::ptrdiff_t words[2];
    std::memcpy(words, &pointer, sizeof words);
    if ((words[0] & 1) == 0)
        return -1;
    return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

template <class Pointer>
std::ptrdiff_t MemberOffset(Pointer pointer)
{
    static_assert(sizeof(Pointer) == sizeof(std::ptrdiff_t), "an Itanium pointer to data member");
    std::ptrdiff_t offset;
    std::memcpy(&offset, &pointer, sizeof offset);
    return offset;
}

template <class Face, class Member>
constexpr std::size_t MemberSize(Member Face::*)
{
    return sizeof(Member);
}

// The first slot after the virtual destructor's two entries.
inline constexpr std::ptrdiff_t kFirstOperationSlot = 2;

inline void ExpectSlotOrder(std::string_view face, std::initializer_list<FacePlace> operations)
{
    std::ptrdiff_t expected = kFirstOperationSlot;
    for (const FacePlace& operation : operations) {
        EXPECT_EQ(operation.place, expected) << face << "::" << operation.name << ", operation "
                                             << expected - kFirstOperationSlot << " of the face";
        ++expected;
    }
}

// `first`: the offset the first member must have (the members before it are not listed), or -1
// where it may start anywhere.
inline void ExpectMemberOrder(std::string_view face, std::initializer_list<FacePlace> members,
                              std::ptrdiff_t first = -1)
{
    std::ptrdiff_t expected = first;
    std::size_t index = 0;
    for (const FacePlace& member : members) {
        if (expected >= 0) {
            EXPECT_EQ(member.place, expected) << face << "::" << member.name << ", data member " << index;
        }
        expected = member.place + static_cast<std::ptrdiff_t>(member.size);
        ++index;
    }
}

} // namespace halqtest

#define HALQ_FACE_OPERATION(Face, name) halqtest::FacePlace{#name, halqtest::VirtualSlot(&Face::name), 0},
#define HALQ_FACE_MEMBER(Face, name)                                                                               \
    halqtest::FacePlace{#name, halqtest::MemberOffset(&Face::name), halqtest::MemberSize(&Face::name)},
