#!/usr/bin/env node
import { main } from '../lib/cli.js';

// Output piped into a reader that stops early (zorbplay ... | head) is not a failure.
process.stdout.on('error', (error) => {
  if (error.code !== 'EPIPE') throw error;
  process.exit(process.exitCode ?? 0);
});

process.exitCode = await main(process.argv.slice(2));
