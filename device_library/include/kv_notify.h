/* Touch notification. Included by kv_standard.h. */
#ifndef KV_NOTIFY_H
#define KV_NOTIFY_H
#endif
