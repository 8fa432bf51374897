/* bare_status_client: the status exchange with the drive at ID 1, in plain C
 * on a SocketCAN interface: the floor that qxd7_demo is measured against.
 *
 *   bare_status_client [--stamped] IFACE      one exchange; prints the reply's 8 bytes
 *   bare_status_client [--stamped] IFACE N    N exchanges; prints each one's time in ns
 *
 * Sends 001#A0 and waits up to 1 s for an 8-byte reply on 0x101 whose first
 * byte is A0. With --stamped each reply is taken by recvmsg() together with
 * the kernel's receive time (SO_TIMESTAMPNS), as the library takes it: the
 * floor of a receive that keeps the time stamp. Exit status 0, or 1 on any
 * failure or time-out. */
#define _POSIX_C_SOURCE 200809L
#include <linux/can.h>
#include <net/if.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <asm/socket.h> /* SCM_TIMESTAMPNS */
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static int stamped;              /* --stamped */
static struct timespec received; /* the last reply's kernel receive time */

static ssize_t take(int s, struct can_frame *reply) {
    if (!stamped) {
        return recv(s, reply, sizeof *reply, 0);
    }
    struct iovec payload = {reply, sizeof *reply};
    union {
        char bytes[CMSG_SPACE(sizeof(struct timespec))];
        struct cmsghdr align;
    } control;
    struct msghdr message = {.msg_iov = &payload, .msg_iovlen = 1, .msg_control = control.bytes,
                             .msg_controllen = sizeof control.bytes};
    ssize_t got = recvmsg(s, &message, 0);
    for (struct cmsghdr *part = CMSG_FIRSTHDR(&message); got > 0 && part != NULL;
         part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_TIMESTAMPNS) {
            memcpy(&received, CMSG_DATA(part), sizeof received);
        }
    }
    return got;
}

static int exchange(int s, struct can_frame *reply) {
    struct can_frame request = {.can_id = 0x001, .can_dlc = 1, .data = {0xA0}};
    if (write(s, &request, sizeof request) != (ssize_t)sizeof request) {
        return -1;
    }
    for (;;) { /* each recv waits at most the socket's 1 s */
        if (take(s, reply) != (ssize_t)sizeof *reply) {
            return -1;
        }
        if (reply->can_id == 0x101 && reply->can_dlc == 8 && reply->data[0] == 0xA0) {
            return 0;
        }
    }
}

int main(int argc, char **argv) {
    if (argc > 1 && strcmp(argv[1], "--stamped") == 0) {
        stamped = 1;
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s [--stamped] IFACE [EXCHANGES]\n", argv[0]);
        return 1;
    }
    int on = 1;
    struct sockaddr_can address = {.can_family = AF_CAN, .can_ifindex = (int)if_nametoindex(argv[1])};
    struct timeval limit = {1, 0};
    int s = socket(PF_CAN, SOCK_RAW, CAN_RAW);
    if (s < 0 || address.can_ifindex == 0 || bind(s, (struct sockaddr *)&address, sizeof address) != 0 ||
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
        (stamped && setsockopt(s, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0)) {
        perror(argv[1]);
        return 1;
    }
    struct can_frame reply;
    if (argc == 2) {
        if (exchange(s, &reply) != 0) {
            fprintf(stderr, "no reply\n");
            return 1;
        }
        for (int i = 0; i < 8; ++i) {
            printf("%02X%c", reply.data[i], i == 7 ? '\n' : ' ');
        }
        return 0;
    }
    long n = strtol(argv[2], NULL, 10);
    long long *took = malloc(sizeof *took * (size_t)(n > 0 ? n : 1));
    for (long i = 0; i < n; ++i) {
        long long start = now_ns();
        if (took == NULL || exchange(s, &reply) != 0) {
            fprintf(stderr, "exchange %ld failed\n", i);
            return 1;
        }
        took[i] = now_ns() - start;
    }
    for (long i = 0; i < n; ++i) {
        printf("%lld\n", took[i]);
    }
    return 0;
}
