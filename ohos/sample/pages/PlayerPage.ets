// A page that plays a clip in an XComponent, with play, pause and a seek
// back to the start. Copy it into the entry module of an app that depends on
// the package (README.md).
import { ZorbPlayer, ZorbPlayerError, ZorbMessage } from '@zorbplayer/player';
import type { ZorbPlayerXComponent } from 'libzorbplayer_napi.so';

const SURFACE_ID = 'zorbplayer_surface';

@Entry
@Component
struct PlayerPage {
  @State status: string = 'loading';
  @State positionMs: number = 0;
  private player: ZorbPlayer | null = null;
  private url: string = 'https://example.com/clip.mp4';

  aboutToDisappear(): void {
    if (this.player !== null) {
      this.player.close();
      this.player = null;
    }
  }

  private opened(context: ZorbPlayerXComponent): void {
    const player = ZorbPlayer.video(context, SURFACE_ID);
    this.player = player;
    player.on('prepared', (message: ZorbMessage) => {
      this.status = 'playing';
    });
    player.on('completed', (message: ZorbMessage) => {
      this.status = 'ended';
    });
    player.on('seekComplete', (message: ZorbMessage) => {
      this.positionMs = message.arg2;
    });
    player.onError((error: ZorbPlayerError) => {
      this.status = `${error.code}: ${error.message}`;
    });
    player.prepare(this.url).catch((error: ZorbPlayerError) => {
      this.status = `${error.code}: ${error.message}`;
    });
  }

  build() {
    Column() {
      XComponent({ id: SURFACE_ID, type: XComponentType.SURFACE, libraryname: 'zorbplayer_napi' })
        .onLoad((context?: object) => {
          if (context !== undefined) {
            this.opened(context as ZorbPlayerXComponent);
          }
        })
        .width('100%')
        .aspectRatio(16 / 9)
      Text(this.status).margin(8)
      Row() {
        Button('Play').onClick(() => this.player?.start())
        Button('Pause').onClick(() => this.player?.pause()).margin({ left: 8 })
        Button('Start over').margin({ left: 8 }).onClick(() => {
          this.player?.seek(0).then((position: number) => {
            this.positionMs = position;
          });
        })
      }
    }
    .width('100%')
  }
}
