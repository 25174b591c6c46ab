/* The public header compiles as C11: its layout checks run here as _Static_assert. */
#include "kv_standard.h"

size_t kvRecordSizeFromC(int group);

size_t kvRecordSizeFromC(int group) {
    switch (group) {
        case KV_GROUP_GENERAL_INFO:
            return sizeof(KVGeneralInfo);
        case KV_GROUP_FINGER:
            return sizeof(KVFinger);
        case KV_GROUP_COORDINATE:
            return sizeof(KVCoordinate);
        default:
            return 0;
    }
}
