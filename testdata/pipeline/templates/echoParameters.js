// Reads its parameters the way every engines template does (one JSON object,
// the argument after the script, else standard input) and writes them back.
const text = process.argv.length > 1 ? process.argv[1] : require('fs').readFileSync(0, 'utf8');
const parameters = JSON.parse(text);
process.stdout.write(JSON.stringify(parameters));
