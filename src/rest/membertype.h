// The type of the one member a single-member PATCH carries: the getter that
// reads it from the record and the kind it is added as.
#pragma once

enum MemberType {
    MEMBER_TYPE_BOOL = 0,
    MEMBER_TYPE_INT = 1, // read as int, stored as a long integer
    MEMBER_TYPE_DOUBLE = 2,
    MEMBER_TYPE_STRING = 3,
    MEMBER_TYPE_LONG = 4,
    MEMBER_TYPE_HINTENT = 5, // a nested document
    MEMBER_TYPE_HINTENT_LIST = 6,
};
