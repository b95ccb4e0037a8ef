// A process of its own for the killed-recording test: plays a clip, records
// it into a file and waits to be killed. Started with exec, not a bare fork:
// a child forked from the multi-threaded test process may inherit a lock
// that another thread held at the fork, and the engine it starts would wait
// on it.
//
//   engine_record_child CLIP OUT
#include <fcntl.h>
#include <unistd.h>

#include "engine/zorbplayer.h"

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    const int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ZorbMediaPlayer *mp = ijkmp_android_create([](void *opaque) {
        auto *player = static_cast<ZorbMediaPlayer *>(opaque);
        ZorbMessage msg;
        while (ijkmp_get_msg(player, &msg, 1) > 0)
            if (msg.obj)
                msg.free_l(msg.obj);
        ijkmp_dec_ref_p(&player);
        return 0;
    });
    if (fd < 0 || !mp || ijkmp_set_data_source(mp, argv[1]) != 0 || ijkmp_prepare_async(mp) != 0)
        return 1;
    while (ijkmp_start_record(mp, fd) != 0)
        usleep(10000);
    pause();
    return 0;
}
