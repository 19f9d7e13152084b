// The browsers the tests play in, each found on PATH by the names it goes by and launched
// headless: Debian's Chromium, and Debian's Firefox driven through WebDriver BiDi (Playwright's
// own Firefox is a patched build the tests never download).
import { chromium, firefox } from 'playwright-core';

// `chromium_args` adds to Chromium's command line what a test needs of it.
export function browsers(chromium_args = []) {
    return [
        {
            name: 'chromium',
            executables: ['chromium'],
            launch: executablePath => chromium.launch({
                executablePath,
                headless: true,
                args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
                       '--disable-component-update', '--disable-sync', ...chromium_args],
            }),
        },
        {
            name: 'firefox',
            executables: ['firefox-esr', 'firefox'],
            launch: executablePath => firefox.launch({ channel: 'moz-firefox', executablePath,
                                                       headless: true }),
        },
    ];
}
