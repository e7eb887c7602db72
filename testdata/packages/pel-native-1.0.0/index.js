module.exports = require('pel-native-linux');
