const x = "${inputFullPath}";
// ÿþ not text
