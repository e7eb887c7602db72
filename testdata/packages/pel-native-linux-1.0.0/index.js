module.exports = 'pel-native for linux';
